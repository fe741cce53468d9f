// The demonstration program: panel start-up, the stage list, and the exit
// on Ctrl-C.
#include "DEV_Config.h"
#include "OLED_Driver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

void Handler(int /*signo*/) {
    puts("\r\nHandler:exit\r");
    DEV_ModuleExit();
    exit(0);
}

} // namespace

int main(int /*argc*/, char** /*argv*/) {
    signal(SIGINT, Handler);
    DEV_ModuleInit();
    Device_Init();
    DEV_Delay_ms(20);

    return 0;
}
