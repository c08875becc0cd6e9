// The bubble's text cut: a long text is cut to whole characters of the local
// code page, never inside one, and the kept part is the text's start.

#include "FuzzSupport.h"

#include "popups/TarnBubbleChildrenPopup.h"

#include <QTextCodec>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const QString shown = TarnBubbleChildrenPopup::formatMessage(text);

    const QString head = QStringLiteral("<p style='line-height:20px'>");
    const QString tail = QStringLiteral("</p>");
    FuzzSupport::require(shown.startsWith(head) && shown.endsWith(tail), "the paragraph frame");
    const QString inner = shown.mid(head.size(), shown.size() - head.size() - tail.size());

    const QString more = QStringLiteral("...<font style='color:#0082DC'>>></font>");
    QTextCodec* codec = QTextCodec::codecForLocale();
    if (codec->fromUnicode(text).size() <= 56) {
        FuzzSupport::require(inner == text, "a short text is shown whole");
    } else {
        FuzzSupport::require(inner.endsWith(more), "a cut text ends with the more mark");
        const QString kept = inner.left(inner.size() - more.size());
        FuzzSupport::require(text.startsWith(kept), "the kept part is the text's start");
        FuzzSupport::require(codec->fromUnicode(kept).size() <= 52, "the kept part fits");
    }
    return 0;
}
