#pragma once
// Colour of four float components, each 0..1.

struct NuvColour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};
