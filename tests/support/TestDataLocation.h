#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Gives a test a fresh application-data location (through XDG_DATA_HOME) with
// the module's message root and the shared user message directory created.
// Restores the previous environment when it goes out of scope.
class TestDataLocation
{
public:
    TestDataLocation();
    ~TestDataLocation();
    TestDataLocation(const TestDataLocation&) = delete;
    TestDataLocation& operator=(const TestDataLocation&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString dataHome() const { return m_dir.path(); }
    // The message root, ending with "/", as the module derives it.
    QString messageRoot() const;
    // The user message directory of an account ("local/user/" for none), created on demand.
    QString userDir(const QString& account = QString()) const;
    // Writes an App.desc-style package layout under a directory of its own and
    // points TARN_APP_PACKAGE_DIR at it; returns that directory.
    QString packageDir() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldDataHome;
    bool m_hadDataHome = false;
    QByteArray m_oldPackageDir;
    bool m_hadPackageDir = false;
};
