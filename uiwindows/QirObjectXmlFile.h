#pragma once
// Reads the root object of an object XML file, as the UI's file resources
// load their trees and libraries.
//
//     NuvObject* object = QirReadObjectXmlFile(path, registry, heap);
//     auto* root = NuvCast<NuvUINode>(object);   // the caller checks the class
//
// The caller owns the object.

class NuvFilePath;
class NuvObject;
class NuvTypeRegistry;

// The file's root object (streamer heap 2, the object on heap), or null when
// the file cannot be opened, holds no object or is damaged.
NuvObject* QirReadObjectXmlFile(const NuvFilePath& path, NuvTypeRegistry* registry, int heap);
