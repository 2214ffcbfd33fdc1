// Text glyphs on a texture with premultiplied alpha: the vertex colour is
// premultiplied too, so that it blends with one and one-minus-source-alpha.
attribute highp vec3 inVertex;
attribute mediump vec2 inTexCoord0;
attribute lowp vec4 inColour;
uniform highp mat4 WorldViewProjection;
varying mediump vec2 texCoord;
varying lowp vec4 vertexColour;

void main(void) {
    gl_Position = WorldViewProjection * vec4(inVertex, 1.0);
    texCoord = inTexCoord0;
    vertexColour = vec4(inColour.rgb * inColour.a, inColour.a);
}
