#pragma once

#include "device/bus/DeviceLibrary.h"

#include <QString>

#include <functional>
#include <memory>

namespace mirovex {

// A device library loaded from a file at run time, all seventeen exports
// bound at load. Reply texts are copied the moment a call returns; a null
// reply counts as the empty text.
class LoadedLibrary final : public DeviceLibrary {
public:
    // Receives what the library says about its ports (optional export
    // GetLastLinkError): device and reason, or the empty text when over.
    using Reporter = std::function<void(const QString &message)>;

    ~LoadedLibrary() override;

    // Which file `path` means: an absolute path as given; a bare file name in
    // programDir only ("rk7315d" also finds the platform's file name for
    // it there). Never the current directory, never a search path. Returns
    // the file made canonical and absolute (links resolved), which must be a
    // regular file, or an empty text and *error. *named (optional) gets the
    // file as named, before links are resolved, for messages.
    static QString resolve(const QString &path, const QString &programDir, QString *error, QString *named = nullptr);

    // Loads exactly the resolved file with the platform's loader, which is
    // given the absolute path so that it searches nowhere (no library path,
    // no hardware-specific subfolders), and binds the seventeen exports. On
    // failure returns null and *error names the file and, for a missing
    // export, the export.
    static std::unique_ptr<LoadedLibrary> load(const QString &path, const QString &programDir, QString *error,
                                               Reporter reporter = {});

    QString fileName() const { return m_fileName; }
    void setReporter(Reporter reporter) { m_reporter = std::move(reporter); }

    LinkHandleType InitializePC() override;
    void InitComPort(LinkHandleType handle, int port) override;
    void CloseComPort(LinkHandleType handle, int port) override;
    QString GetCounts(LinkHandleType handle, int port, int address) override;
    QString GetMults(LinkHandleType handle, int port, int address) override;
    QString GetSizes(LinkHandleType handle, int port, int address) override;
    QString GetAuxes(LinkHandleType handle, int port, int address) override;
    QString WriteThreshHold(LinkHandleType handle, int port, int address, const QString &command) override;
    QString GetThreshHold(LinkHandleType handle, int port, int address) override;
    QString WritePeriod(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteFreq(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteNoise(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteAddress(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteFlow(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString WriteIndex(LinkHandleType handle, int port, int address, std::int32_t value) override;
    QString Write8Sizes(LinkHandleType handle, int port, int address, const std::int32_t *values,
                        int highIndex) override;
    QString WriteLast8Sizes(LinkHandleType handle, int port, int address, const std::int32_t *values,
                            int highIndex) override;

    struct Exports; // the bound entry points

private:
    LoadedLibrary();
    QString copied(const char *reply);
    void passOnNews();

    void *m_handle = nullptr; // never unloaded: replies may still be referenced
    std::unique_ptr<Exports> m_exports;
    QString m_fileName;
    Reporter m_reporter;
};

} // namespace mirovex
