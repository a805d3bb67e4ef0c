/*
 * Turns raw fuzzer input into a QByteArray and ends the process with a printed message when a
 * stated property fails. The detail argument is evaluated only on failure, so a costly dump there
 * adds nothing to passing runs.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

// A broken property stops the run like a crash does, so libFuzzer keeps the
// input that showed it.
#define FUZZ_CHECK(condition, detail)                                                                                  \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "property broken at %s:%d: %s\n  %s\n", __FILE__, __LINE__, #condition,               \
                         QString(detail).toLocal8Bit().constData());                                                   \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// The result holds its own deep copy, so it outlives the fuzzer's buffer and can be changed
// without writing to it.
inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    // The explicit length keeps zero bytes within the input: 41 00 42 gives size 3, where stopping
    // at a terminator would give 1.
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}
