#pragma once

namespace mirovex {

class DeviceOperations;
class MessageService;
struct SharedState;
class Tone;

// What a subsystem that works on the counter at the current address uses of
// the program's services (address selection, the scan, the size ranges and
// the CalROM work): the device operations, the state they fill, the tone
// and the messages.
struct DeviceWorkServices {
    DeviceOperations &ops;
    SharedState &state;
    Tone &tone;
    MessageService &messages;
};

} // namespace mirovex
