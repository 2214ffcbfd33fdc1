// Text glyphs: the vertex colour times the glyph texture. With
// ENABLE_FONT_LA the texture holds one luminance channel, the glyph's
// coverage, which becomes the alpha.
precision mediump float;
uniform sampler2D BaseMap;
varying mediump vec2 texCoord;
varying lowp vec4 vertexColour;

void main(void) {
    vec4 texel = texture2D(BaseMap, texCoord);
#ifdef ENABLE_FONT_LA
    gl_FragColor = vec4(vertexColour.rgb, vertexColour.a * texel.r);
#else
    gl_FragColor = vertexColour * texel;
#endif
}
