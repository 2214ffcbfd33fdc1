// Text glyphs: position, texture coordinate and vertex colour.
attribute highp vec3 inVertex;
attribute mediump vec2 inTexCoord0;
attribute lowp vec4 inColour;
uniform highp mat4 WorldViewProjection;
varying mediump vec2 texCoord;
varying lowp vec4 vertexColour;

void main(void) {
    gl_Position = WorldViewProjection * vec4(inVertex, 1.0);
    texCoord = inTexCoord0;
    vertexColour = inColour;
}
