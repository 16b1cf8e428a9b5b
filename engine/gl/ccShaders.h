#pragma once
// Sources of the built-in shader programs (GLSL ES 1.00). The compiler sees
// each with the built-in uniform header in front (CCGLProgram), so they use
// CC_MVPMatrix and the other built-ins without declaring them.

extern const char* const ccPosition_uColor_vert;
extern const char* const ccPosition_uColor_frag;

extern const char* const ccPositionColor_vert;
extern const char* const ccPositionColor_frag;

extern const char* const ccPositionTexture_vert;
extern const char* const ccPositionTexture_frag;

extern const char* const ccPositionTextureA8Color_vert;
extern const char* const ccPositionTextureA8Color_frag;

extern const char* const ccPositionTextureColor_vert;
extern const char* const ccPositionTextureColor_frag;

extern const char* const ccPositionTextureColorAlphaTest_frag;

extern const char* const ccPositionTexture_uColor_vert;
extern const char* const ccPositionTexture_uColor_frag;

extern const char* const ccPositionColorLengthTexture_vert;
extern const char* const ccPositionColorLengthTexture_frag;
