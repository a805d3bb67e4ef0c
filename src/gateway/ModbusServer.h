#pragma once

#include "GatewayConfig.h"
#include "RegisterMap.h"

#include <functional>
#include <thread>

namespace mirovex {

// A read-only Modbus TCP server on libmodbus, on a thread of its own so a
// client never holds up polling. Each request's unit id, function and
// register range go to `answer`; its answer goes back as registers or as
// an exception, or not at all.
class ModbusServer {
public:
    using Answer = std::function<ModbusAnswer(int unit, int function, int start, int count)>;
    explicit ModbusServer(Answer answer);
    ~ModbusServer();
    ModbusServer(const ModbusServer &) = delete;
    ModbusServer &operator=(const ModbusServer &) = delete;

    // Listens and starts serving; false with *error when it cannot listen.
    bool start(const ListenAddress &where, QString *error);
    void stop();

private:
    void serve();

    Answer m_answer;
    void *m_context = nullptr; // modbus_t
    int m_listener = -1;
    int m_wake[2] = {-1, -1}; // written to by stop()
    std::thread m_thread;
};

} // namespace mirovex
