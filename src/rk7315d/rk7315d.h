/* The counter device library: seventeen calls with C linkage (the Windows
 * API calling convention on 32-bit Windows) on top of the serial link.
 *
 * Reply-giving calls return a pointer to a zero-terminated text owned by the
 * library and valid until the next call: copy it at once, never free it. A
 * null pointer counts as the empty text (no answer). Character 1 is "A" when
 * the counter acknowledged.
 *
 * The serial devices of COM 1 ... COM 10, the baud rate and the reply time-out
 * come from the per-user settings of Mirovex (group "Settings", values COM1 ...
 * COM10, Baud, Timeout), read when a port is opened. */
#ifndef RK7315D_H
#define RK7315D_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define RK7315D_CALL __stdcall
#else
#define RK7315D_CALL
#endif

#if defined(_WIN32)
#if defined(RK7315D_BUILDING)
#define RK7315D_API __declspec(dllexport)
#else
#define RK7315D_API __declspec(dllimport)
#endif
#else
#define RK7315D_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

RK7315D_API int32_t RK7315D_CALL InitializePC(void);
RK7315D_API void RK7315D_CALL InitComPort(int32_t handle, int32_t port);
RK7315D_API void RK7315D_CALL CloseComPort(int32_t handle, int32_t port);

RK7315D_API const char *RK7315D_CALL GetCounts(int32_t handle, int32_t port, int32_t address);
RK7315D_API const char *RK7315D_CALL GetMults(int32_t handle, int32_t port, int32_t address);
RK7315D_API const char *RK7315D_CALL GetSizes(int32_t handle, int32_t port, int32_t address);
RK7315D_API const char *RK7315D_CALL GetAuxes(int32_t handle, int32_t port, int32_t address);

/* command: sixteen hexadecimal digits, zero-terminated. */
RK7315D_API const char *RK7315D_CALL WriteThreshHold(int32_t handle, int32_t port, int32_t address,
                                                     const char *command);
RK7315D_API const char *RK7315D_CALL GetThreshHold(int32_t handle, int32_t port, int32_t address);

RK7315D_API const char *RK7315D_CALL WritePeriod(int32_t handle, int32_t port, int32_t address, int32_t value);
RK7315D_API const char *RK7315D_CALL WriteFreq(int32_t handle, int32_t port, int32_t address, int32_t value);
RK7315D_API const char *RK7315D_CALL WriteNoise(int32_t handle, int32_t port, int32_t address, int32_t value);
RK7315D_API const char *RK7315D_CALL WriteAddress(int32_t handle, int32_t port, int32_t address, int32_t value);
RK7315D_API const char *RK7315D_CALL WriteFlow(int32_t handle, int32_t port, int32_t address, int32_t value);
RK7315D_API const char *RK7315D_CALL WriteIndex(int32_t handle, int32_t port, int32_t address, int32_t value);

/* values: the first of eight integers; highIndex: 7. */
RK7315D_API const char *RK7315D_CALL Write8Sizes(int32_t handle, int32_t port, int32_t address, const int32_t *values,
                                                 int32_t highIndex);
RK7315D_API const char *RK7315D_CALL WriteLast8Sizes(int32_t handle, int32_t port, int32_t address,
                                                     const int32_t *values, int32_t highIndex);

/* Not one of the seventeen: what the library has to say about its ports
 * since it was last asked (device and system reason when a port cannot be
 * opened or was lost; the empty text when such a problem is over), or null
 * when there is nothing new. */
RK7315D_API const char *RK7315D_CALL GetLastLinkError(void);

#ifdef __cplusplus
}
#endif

#endif
