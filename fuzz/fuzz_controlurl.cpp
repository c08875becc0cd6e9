// The control url of a watched button: the host's text escaped and put last,
// a class chain's window name, and no place marker taken from the host's text.
// Input: control text and class chain, separated by 0x1e.

#include "FuzzSupport.h"

#include "controls/TarnButtonControl.h"
#include "controls/TarnControlManger.h"

#include <QPushButton>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TarnControlManger* manager = new TarnControlManger;
    static TarnButtonControl* kind = new TarnButtonControl(manager);
    static QPushButton* button = new QPushButton;

    const QList<QByteArray> parts = FuzzSupport::parts(FuzzSupport::bytes(data, size), 2);
    const QString text = QString::fromUtf8(parts.at(0));
    const QString chain = QString::fromUtf8(parts.at(1));

    const QString escaped = TarnBaseControl::escapeControlText(text);
    if (!text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\\')))
        FuzzSupport::require(escaped == text, "plain text is not escaped");

    button->setText(text);
    const QString url = kind->controlUrl(button);
    FuzzSupport::require(
        url.endsWith(QStringLiteral("-QPushButton-")
                     + TarnBaseControl::escapeControlText(kind->controlText(button))),
        "class name and escaped text end the url");

    const QString name = manager->windowName(chain);
    FuzzSupport::require(name.isEmpty() || chain.contains(name), "the window name is in the chain");
    return 0;
}
