#pragma once

// What the demo host sets up before it creates its QApplication; the
// end-to-end test runs the same.
#include <QString>

namespace DemoHostEnvironment {

// QtWebEngine's sandbox refuses to run as root: switch it off only then.
// Also shares OpenGL contexts, which QtWebEngine wants decided before the
// application object exists.
void prepare();

// The tarn-push command line that fills the pushed-message store this host
// reads for an account: the host's own application-data location, quoted for
// a POSIX shell where needed. tarn-push beside the host in the build tree
// is named by its path, otherwise by its name.
QString tarnPushCommand(const QString& account);

} // namespace DemoHostEnvironment
