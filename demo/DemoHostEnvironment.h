#pragma once

// What the demo host sets up before it creates its QApplication; the
// end-to-end test runs the same.
namespace DemoHostEnvironment {

// QtWebEngine's sandbox refuses to run as root: switch it off only then.
// Also shares OpenGL contexts, which QtWebEngine wants decided before the
// application object exists.
void prepare();

} // namespace DemoHostEnvironment
