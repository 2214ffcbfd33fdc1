// Default material fragment stage: a colour times the vertex colour and the
// base map, scaled in alpha by AlphaMaterialScalar.
// Defines: ENABLE_VERTEXCOLOUR, ENABLE_BASEMAP, ENABLE_BLENDING, ALPHA_TEST,
// ENABLE_GLOW (adds GlobalAmbientLightColour x IndexedLightBrightness).
precision mediump float;

uniform vec4 colour;
uniform float AlphaMaterialScalar;

#ifdef ENABLE_VERTEXCOLOUR
varying lowp vec4 vertexColour;
#endif

#ifdef ENABLE_GLOW
uniform float IndexedLightBrightness;
uniform vec3 GlobalAmbientLightColour;
#endif

#ifdef ENABLE_BASEMAP
uniform sampler2D BaseMap;
varying mediump vec2 texCoord;
#endif

void main(void) {
    vec4 result = colour;
#ifdef ENABLE_VERTEXCOLOUR
    result *= vertexColour;
#endif
#ifdef ENABLE_BASEMAP
    result *= texture2D(BaseMap, texCoord);
#endif
#ifdef ENABLE_GLOW
    result.rgb += GlobalAmbientLightColour * IndexedLightBrightness;
#endif
#ifdef ALPHA_TEST
    if (result.a < 0.5) discard;
#endif
#ifdef ENABLE_BLENDING
    result.a *= AlphaMaterialScalar;
#else
    result.a = AlphaMaterialScalar;
#endif
    gl_FragColor = result;
}
