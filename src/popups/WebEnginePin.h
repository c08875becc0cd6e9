#pragma once

// QtWebEngine cannot be unloaded once it has run: its engine threads and the
// accessibility factory it registers with Qt outlive every page. A host that
// frees the module would drop the last reference to it, so the first web
// popup keeps it loaded for the rest of the process.
void pinWebEngine();
