# The layers again with other build options, as a user may build them, for
# the tests and benchmarks that compare the builds on the emulated board:
# the device layer and the panel driver compiled with the options, the
# graphics library (which does not see them) as it is. Each is a static
# library of its own, built only when a program links it.
function(oled_layers_with name)
  add_library(${name} STATIC EXCLUDE_FROM_ALL
    ${PROJECT_SOURCE_DIR}/device/DEV_Config.cpp
    ${PROJECT_SOURCE_DIR}/device/sysfs_gpio.cpp
    ${PROJECT_SOURCE_DIR}/device/gpio_chardev.cpp
    ${PROJECT_SOURCE_DIR}/device/dev_hardware_SPI.cpp
    ${PROJECT_SOURCE_DIR}/device/dev_hardware_i2c.cpp
    ${PROJECT_SOURCE_DIR}/panel/OLED_Driver.cpp
    $<TARGET_OBJECTS:oled_graphics>)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/device
    ${PROJECT_SOURCE_DIR}/panel ${PROJECT_SOURCE_DIR}/graphics)
  target_compile_definitions(${name} PRIVATE ${ARGN})
endfunction()

# The two links and the two bus speeds of the measurements, whatever this
# build itself was configured with (the byte link at 2 MHz is the default).
oled_layers_with(oled_byte_2mhz)
oled_layers_with(oled_byte_20mhz OLED_SPI_HZ=20000000)
oled_layers_with(oled_burst_2mhz OLED_LINK_BURST=1)
oled_layers_with(oled_burst_20mhz OLED_LINK_BURST=1 OLED_SPI_HZ=20000000)
# The burst with the pins through the GPIO character device.
oled_layers_with(oled_burst_chardev OLED_LINK_BURST=1 OLED_GPIO_CHARDEV=1)
