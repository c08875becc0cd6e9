#pragma once

// What every fuzz target shares: one application object on the offscreen
// platform, a private data location and a crash on a broken invariant.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

// Call from LLVMFuzzerInitialize, before anything of the module runs.
inline void initialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;qt.*=false");
    // Every file the module reads or writes lands in a directory of this run.
    static QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    qputenv("TARN_APP_PACKAGE_DIR",
            QFile::encodeName(dataHome.path() + QStringLiteral("/packages/")));
    static QApplication app(*argc, *argv);
}

inline QString dataHome() { return qEnvironmentVariable("XDG_DATA_HOME"); }

// A broken invariant is a finding: libFuzzer keeps the input that caused it.
inline void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

// Splits one input into parts at a separator line, so that one target can
// feed several files or values.
inline QList<QByteArray> parts(const QByteArray& input, int count)
{
    QList<QByteArray> result = input.split('\x1e');
    while (result.size() < count)
        result.append(QByteArray());
    return result;
}

} // namespace FuzzSupport
