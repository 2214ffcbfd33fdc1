// Default material vertex stage: position, optional vertex colour and base map.
// Defines: ENABLE_VERTEXCOLOUR, ENABLE_BASEMAP, ENABLE_BASEMAP_TRANSFORM.
attribute highp vec3 inVertex;
uniform highp mat4 WorldViewProjection;

#ifdef ENABLE_VERTEXCOLOUR
attribute lowp vec4 inColour;
varying lowp vec4 vertexColour;
#endif

#ifdef ENABLE_BASEMAP
attribute mediump vec2 inTexCoord0;
varying mediump vec2 texCoord;
#ifdef ENABLE_BASEMAP_TRANSFORM
uniform mediump mat3 BaseMapTransform;
#endif
#endif

void main(void) {
    gl_Position = WorldViewProjection * vec4(inVertex, 1.0);
#ifdef ENABLE_VERTEXCOLOUR
    vertexColour = inColour;
#endif
#ifdef ENABLE_BASEMAP
#ifdef ENABLE_BASEMAP_TRANSFORM
    texCoord = (BaseMapTransform * vec3(inTexCoord0, 1.0)).xy;
#else
    texCoord = inTexCoord0;
#endif
#endif
}
