#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Gives a test a fresh application-data location with the module's message
// root and the shared user message directory created, so that no test touches
// a real user's data. On Linux through XDG_DATA_HOME. On Windows, where the
// XDG variables do nothing, through QStandardPaths' test mode (a "qttest"
// folder of its own) and an organization name unique to this location, so that
// test programs running side by side stay apart; the folder goes at the end.
// TARN_TEST_DATA_TEST_MODE=1 takes the Windows way on Linux too. Create it
// before the module is loaded. Restores the previous state when it goes out of
// scope.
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
    bool m_testMode = false;
    QString m_oldOrganization;
};
