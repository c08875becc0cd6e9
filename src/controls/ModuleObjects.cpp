/*
 * Marks a window with a dynamic property and finds the mark by walking up the parents at each
 * query, so children added later count too.
 */
#include "controls/ModuleObjects.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr char ModuleWindowProperty[] = "_tarn_module_window";
}

namespace TarnModuleObjects {

void markModuleWindow(QWidget* window)
{
    if (window)
        window->setProperty(ModuleWindowProperty, true);
}

bool isModuleObject(const QObject* object)
{
    for (const QObject* o = object; o; o = o->parent()) {
        if (o->property(ModuleWindowProperty).toBool())
            return true;
    }
    return false;
}

} // namespace TarnModuleObjects
