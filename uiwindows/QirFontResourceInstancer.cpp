#include "QirFontResourceInstancer.h"

#include "NuvFont.h"
#include "NuvFontResource.h"
#include "QirApplication.h"
#include "QirResourceSetLoader.h"

const char* const QirFontResourceInstancer::kSpec =
    "name*,String,The internal name of the font resource|path*,String,The file path to the font "
    "resource|auto_delete,Boolean,whether this resource deletes itself when refcount=0";

namespace {
// The loader's pending fonts would take the application's reference factors
// (768 / the console resolution's height), which suit a font drawn for each
// resolution. Every font of the bundle is one file drawn for the 768-unit
// interface, so it takes scale 1 at every resolution: a text is as wide in
// interface units on a framebuffer taller than 768 pixels as on any other.
void ScalePendingFont(NuvFontResource* resource, float, float) {
    // A font whose set went away before this flush is no longer there.
    if (!NuvResourceIsLive(resource)) return;
    if (NuvFont* font = resource->GetFont()) font->SetScale(1.0f, 1.0f, 1.0f);
}
}  // namespace

NuvResourceBase* QirFontResourceInstancer::Instance(int heap, int, const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    NuvString name, path;
    if (!ParseNameAndPath(parameters, list, name, path)) return nullptr;
    auto* font =
        new NuvFontResource(heap, name.c_str(), path.c_str(), GetBoolParameter(list, "auto_delete", false));
    QirResourceSetLoader* loader = m_loader;
    if (!loader) {
        QirApplication* application = QirApplication::Get();
        loader = application ? application->m_resourceSetLoader : nullptr;
    }
    if (loader) {
        QirResourceSetLoader::SetFontScaler(&ScalePendingFont);
        loader->AddPendingFont(font);
    }
    return font;
}
