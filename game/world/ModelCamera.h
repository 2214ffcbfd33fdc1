#pragma once
// The first camera stored in a model container: where its node's rest matrix
// places it and its lens. Artists place the game's cameras in a modelling
// tool; the game reads them by model name.
//
//     ModelCamera pose;
//     if (ReadModelCamera("game_camera", 2, pose)) camera.m_eye = pose.eye;
//
// The model resource is found in the global resource set or created by name
// (path = name, auto-delete), referenced for the read and released again, so
// a model that was already loaded keeps its reference count.

#include "NuvMath.h"

struct ModelCamera {
    NuvVector3 eye;             // the point (0, 0, 0) through the node matrix
    NuvVector3 target;          // the point (0, 0, -1) through it
    NuvVector3 up;              // the direction (0, 1, 0) through it, normalised
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearPlane = 5.0f;
    float farPlane = 100000.0f;
};

// False (logged, out untouched) when the model does not load or holds no
// usable camera record.
bool ReadModelCamera(const char* modelName, int heap, ModelCamera& out);
