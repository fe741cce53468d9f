// hold_line BCM CONSUMER: holds one line of the chip labelled
// pinctrl-bcm2835 through the GPIO character device, as another program
// would, until it is killed. Prints "held" once it holds it.
#include <fcntl.h>
#include <linux/gpio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: hold_line BCM CONSUMER\n");
        return 2;
    }
    for (int n = 0; n < 16; n++) {
        char path[32];
        snprintf(path, sizeof path, "/dev/gpiochip%d", n);
        const int chip = open(path, O_RDWR);
        if (chip < 0) {
            continue;
        }
        struct gpiochip_info info;
        memset(&info, 0, sizeof info);
        if (ioctl(chip, GPIO_GET_CHIPINFO_IOCTL, &info) == 0 &&
            strcmp(info.label, "pinctrl-bcm2835") == 0) {
            struct gpio_v2_line_request request;
            memset(&request, 0, sizeof request);
            request.offsets[0] = (unsigned)atoi(argv[1]);
            request.num_lines = 1;
            request.config.flags = GPIO_V2_LINE_FLAG_INPUT;
            strncpy(request.consumer, argv[2], sizeof request.consumer - 1);
            if (ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request) < 0) {
                perror("hold_line: line request");
                return 1;
            }
            printf("held\n");
            fflush(stdout);
            for (;;) {
                pause();
            }
        }
        close(chip);
    }
    fprintf(stderr, "hold_line: no chip labelled pinctrl-bcm2835\n");
    return 1;
}
