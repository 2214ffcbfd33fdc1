/*
 * Opens an object XML file, lets the streamer build its root object and returns it only if the
 * stream reports no error.
 */
#include "QirObjectXmlFile.h"

#include "NuvFilePath.h"
#include "NuvObject.h"
#include "NuvStreamFile.h"
#include "NuvStreamerXML2.h"

NuvObject* QirReadObjectXmlFile(const NuvFilePath& path, NuvTypeRegistry* registry, int heap) {
    NuvStreamerXML2 streamer(2, registry, nullptr, true);
    streamer.SetSourceName(path.GetFullPath().c_str());
    NuvStreamFile stream(path, "rb");
    NuvObject* object = stream.IsOpen() ? streamer.ReadObject(&stream, heap, nullptr) : nullptr;
    const bool damaged = stream.HasError();
    stream.Close();
    // An error can leave a partly read object, which is deleted here.
    if (damaged) {
        delete object;
        return nullptr;
    }
    return object;
}
