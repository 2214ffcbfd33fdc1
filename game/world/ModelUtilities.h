#pragma once
// Small helpers over renderer models: showing and hiding node subtrees, the
// draw order of a whole model, node positions, swapping texture quality
// ("lge" and "sml" texture sets) and reading a material parameter's storage.
// A model's parts are its renderables. Main thread only.
//
//     SetNodeVisibleRecursive(*model, model->FindNode("wings"), false);
//     SetModelSortOrder(*model, 26);
//     SwapTextureQuality(*model, "lge", "sml");

#include <cstdint>
#include <memory>

#include "GryHandleManager.h"
#include "NuvMath.h"

class GryMaterial;
class GryModel;
class GryTextureOGLES2;

// Sets the node's visible bit, the enabled flag of every part attached to the
// node, then the same for each child, depth first. A node outside the model
// does nothing.
void SetNodeVisibleRecursive(GryModel& model, int node, bool visible);

// Every part of the model gets the order as its render-queue sort sub-order.
void SetModelSortOrder(GryModel& model, int16_t order);
void SetModelSortOrder(const std::shared_ptr<GryModel>& model, int16_t order);

// Translation of the named node's world transform; (0, 0, 0) when the model
// has no such node.
NuvVector3 GetModelNodePosition(const GryModel& model, const char* nodeName);

// The name text of the node, or "" for a node outside the model.
const char* GetModelNodeName(const GryModel& model, int node);
// Translation of the node's local matrix (its rest matrix until the model has
// been posed); (0, 0, 0) for a node outside the model.
NuvVector3 GetModelNodeLocalTranslation(const GryModel& model, int node);

// Whether a model (or animation data) of that name can be had without a
// failed read: a resource of that name in a loaded set, or its file.
bool ModelExists(const char* name);

// Whether the file system finds the name as given, or in the "textures"
// folder. The path found goes to resolved when given.
bool TextureFileExists(const char* fileName, NuvString* resolved = nullptr);

// A part's texture as it is named without its extension: the name as given
// when TextureFileExists finds it, else the name with ".png" when that is
// found (names that have an extension get none added); empty when neither is.
NuvString PartTextureFile(const char* name);

// The texture of that file (as TextureFileExists finds it) through the
// renderer's resource manager; null without a renderer or a file.
std::shared_ptr<GryTextureOGLES2> LoadTextureFile(const char* fileName);

// For every part's material: when the "BaseMap" texture's file name contains
// from, its first occurrence and all that follows it become to and ".png"
// ("wing_lge_v2.png" -> "wing_sml.png"); when that file exists, the texture
// of that name is loaded and bound as "BaseMap". Parts without the word or
// without the other file keep their texture. Returns how many materials
// changed.
int SwapTextureQuality(GryModel& model, const char* from, const char* to);

// The storage of the handle's parameter inside the material's values; for a
// pointer parameter (a texture reference) the pointer stored there, null when
// it is null. Null for a missing handle or a name the material lacks.
void* GetMaterialParameterValue(const GryMaterial& material, const std::shared_ptr<GryHandle>& handle);
