/*
 * Runs tarn-push to its end and returns its exit code and both output streams.
 */
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// tarn-push run as a process, with what it printed.
struct TarnPushRun
{
    // Stays -1 after a failed start, a time-out or a crash.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    static TarnPushRun run(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral(TARN_PUSH_PATH), arguments);
        TarnPushRun result;
        // Both streams stay empty on this path.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }
};
