#pragma once

#include <QtCore/qglobal.h>

// The module builds with TARN_OPERATION_MESSAGE_BUILD; a host that includes the
// header imports the one entry point.
#if defined(TARN_OPERATION_MESSAGE_BUILD)
#define TARN_OPERATION_MESSAGE_EXPORT Q_DECL_EXPORT
#else
#define TARN_OPERATION_MESSAGE_EXPORT Q_DECL_IMPORT
#endif
