/* standin-harness LIBRARY COUNT
 *
 * The benchmark's peer of the hosted library: a plain Win32 program that
 * loads the stand-in device library into its own process and times COUNT
 * GetAuxes calls to the counter at address 3 on COM1. Prints the median
 * per call in microseconds ("median_us 812.4"), or a reason and exit code 1. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

typedef int(__stdcall *InitializeFn)(void);
typedef void(__stdcall *PortFn)(int, int);
typedef const char *(__stdcall *ReadFn)(int, int, int);

static int compare(const void *a, const void *b)
{
    const double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: standin-harness LIBRARY COUNT\n");
        return 1;
    }
    const int count = atoi(argv[2]);
    HMODULE library = LoadLibraryA(argv[1]);
    if (!library || count < 1) {
        fprintf(stderr, "cannot load %s (error %lu)\n", argv[1], (unsigned long)GetLastError());
        return 1;
    }
    InitializeFn initialize = (InitializeFn)(void *)GetProcAddress(library, "InitializePC");
    PortFn open = (PortFn)(void *)GetProcAddress(library, "InitComPort");
    ReadFn aux = (ReadFn)(void *)GetProcAddress(library, "GetAuxes");
    if (!initialize || !open || !aux) {
        fprintf(stderr, "%s lacks the exports\n", argv[1]);
        return 1;
    }
    const int handle = initialize();
    open(handle, 1);
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    double *us = malloc(sizeof(double) * (size_t)count);
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        QueryPerformanceCounter(&before);
        const char *reply = aux(handle, 1, 3);
        QueryPerformanceCounter(&after);
        answered += reply && reply[0] == 'A';
        us[i] = (double)(after.QuadPart - before.QuadPart) * 1e6 / (double)frequency.QuadPart;
    }
    qsort(us, (size_t)count, sizeof(double), compare);
    printf("median_us %.1f answered %d\n", us[count / 2], answered);
    return 0;
}
