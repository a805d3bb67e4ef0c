/*
 * Serves Modbus TCP clients from a single thread built around select(). The set watched holds the
 * listener, the connected clients and the read end of a pipe, through which stop() wakes the
 * thread. A readable client's request is received, taken apart by reply() and passed to the answer
 * callback, which runs on this thread. All clients share one libmodbus context, whose socket is
 * switched before each exchange. The context, listener and pipe must exist before the thread
 * starts, and are released only after it has been joined.
 */
#include "ModbusServer.h"

#include <modbus/modbus.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirovex {

namespace {

modbus_t *context(void *p)
{
    return static_cast<modbus_t *>(p);
}

// Answers one request; false when the connection is to be dropped.
void reply(modbus_t *ctx, const uint8_t *query, int length, const ModbusServer::Answer &answer)
{
    const int header = modbus_get_header_length(ctx);
    if (length < header + 1)
        return;
    // The unit id is the last byte of the header. With the 7-byte TCP header it is byte 6, and the
    // function code is byte 7.
    const int unit = query[header - 1];
    const int function = query[header];
    int start = 0;
    int count = 0;
    // Start and count are big-endian pairs: bytes 0x01 0x2C give 300. A shorter request leaves
    // both at 0, and the callback still sees its unit and function.
    if (length >= header + 5) {
        start = (query[header + 1] << 8) | query[header + 2];
        count = (query[header + 3] << 8) | query[header + 4];
    }
    const ModbusAnswer result = answer(unit, function, start, count);
    if (std::holds_alternative<NoReply>(result))
        return;
    if (const auto *exception = std::get_if<ModbusException>(&result)) {
        modbus_reply_exception(ctx, query, static_cast<unsigned int>(*exception));
        return;
    }
    const auto &registers = std::get<QList<quint16>>(result);
    // Both register tables begin at the requested start, so index 0 is register `start`. Filling
    // them alike lets modbus_reply() serve holding and input registers from the same values.
    modbus_mapping_t *mapping =
        modbus_mapping_new_start_address(0, 0, 0, 0, static_cast<unsigned int>(start), static_cast<unsigned int>(count),
                                         static_cast<unsigned int>(start), static_cast<unsigned int>(count));
    if (!mapping)
        return;
    // Bounded by both sizes, so a list shorter than count leaves the remaining registers at 0.
    for (int i = 0; i < count && i < registers.size(); ++i) {
        mapping->tab_registers[i] = registers.at(i);
        mapping->tab_input_registers[i] = registers.at(i);
    }
    modbus_reply(ctx, query, length, mapping);
    modbus_mapping_free(mapping);
}

} // namespace

ModbusServer::ModbusServer(Answer answer) : m_answer(std::move(answer))
{
}

ModbusServer::~ModbusServer()
{
    stop();
}

bool ModbusServer::start(const ListenAddress &where, QString *error)
{
    const QByteArray node = where.host.toString().toLatin1();
    const QByteArray service = QByteArray::number(where.port);
    modbus_t *ctx = modbus_new_tcp_pi(node.constData(), service.constData());
    if (!ctx) {
        *error = QString::fromLocal8Bit(modbus_strerror(errno));
        return false;
    }
    // A client that sends half a request is not waited for long.
    modbus_set_indication_timeout(ctx, 2, 0);
    // Until the context is stored in m_context, each failure path here has to free it itself.
    m_listener = modbus_tcp_pi_listen(ctx, 16);
    if (m_listener < 0) {
        *error = QString::fromLocal8Bit(modbus_strerror(errno));
        modbus_free(ctx);
        return false;
    }
    if (::pipe(m_wake) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(m_listener);
        // Reset so that a later stop() does not close the same descriptor number again.
        m_listener = -1;
        modbus_free(ctx);
        return false;
    }
    // Stored before the thread starts, because serve() reads it first.
    m_context = ctx;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void ModbusServer::stop()
{
    if (m_thread.joinable()) {
        const char byte = 0;
        // The byte makes the pipe readable, which ends a select() that would otherwise wait
        // without limit. Nothing is closed before the join, as the thread still uses these
        // descriptors.
        [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    for (int &fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
        // Marking each descriptor as closed lets stop() run twice, as when the destructor follows
        // an explicit call.
        fd = -1;
    }
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
    if (m_context) {
        // The context may still name a client socket that serve() has already closed.
        modbus_set_socket(context(m_context), -1);
        modbus_free(context(m_context));
    }
    m_context = nullptr;
}

void ModbusServer::serve()
{
    modbus_t *ctx = context(m_context);
    std::vector<int> clients;
    std::vector<uint8_t> query(MODBUS_TCP_MAX_ADU_LENGTH);
    for (;;) {
        // Built anew each round, since select() overwrites the set with the descriptors that are
        // ready.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_wake[0], &readable);
        FD_SET(m_listener, &readable);
        int highest = std::max(m_wake[0], m_listener);
        for (int fd : clients) {
            FD_SET(fd, &readable);
            highest = std::max(highest, fd);
        }
        if (::select(highest + 1, &readable, nullptr, nullptr, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Checked before any client, so a stop is not held up by requests already waiting.
        if (FD_ISSET(m_wake[0], &readable))
            break;
        if (FD_ISSET(m_listener, &readable)) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            // select() has room for so many descriptors; beyond it a client waits for another to go.
            if (client >= 0 && client < FD_SETSIZE)
                clients.push_back(client);
            else if (client >= 0)
                ::close(client);
        }
        // A client accepted just now was not in the set given to select(), so it is first served
        // in a later round.
        for (auto it = clients.begin(); it != clients.end();) {
            if (!FD_ISSET(*it, &readable)) {
                ++it;
                continue;
            }
            // Receiving and replying both use this socket, so it must be set before either.
            modbus_set_socket(ctx, *it);
            const int length = modbus_receive(ctx, query.data());
            if (length > 0)
                reply(ctx, query.data(), length, m_answer);
            // A negative length covers a closed connection as well as a receive error. Zero sends
            // no reply and keeps the client.
            if (length < 0) {
                ::close(*it);
                it = clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (int fd : clients)
        ::close(fd);
}

} // namespace mirovex
