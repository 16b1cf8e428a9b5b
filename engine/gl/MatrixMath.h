#pragma once
// Single-precision matrix and vector functions for the GL transform stacks.
// Matrices are column-major (element of row r, column c at index 4·c + r).
// Every function takes its out-parameter first and returns it, or null where
// a result does not exist (the out-parameter is then left untouched). Outputs
// may alias inputs.

#include <cstdint>

#include "engine/core/ccTypes.h"

kmMat4* mat4LoadIdentity(kmMat4* m);
kmMat4* mat4Copy(kmMat4* out, const kmMat4* in);
// a × b: the result applies b first, then a.
kmMat4* mat4Multiply(kmMat4* out, const kmMat4* a, const kmMat4* b);
kmMat4* mat4MakeTranslation(kmMat4* out, float x, float y, float z);
kmMat4* mat4MakeOrtho(kmMat4* out, float left, float right, float bottom, float top, float nearVal,
                      float farVal);
// Null when aspect is 0, near equals far or the field of view has no extent.
kmMat4* mat4MakePerspective(kmMat4* out, float fovY, float aspect, float nearVal, float farVal);
kmMat4* mat4MakeLookAt(kmMat4* out, const kmVec3* eye, const kmVec3* center, const kmVec3* up);

// Gauss–Jordan elimination with full pivoting, carrying `work` along (pass an
// identity to get the inverse). False when the matrix is singular or its
// inverse is not finite; m and work are then as they were.
[[nodiscard]] bool mat4InvertInPlace(kmMat4* m, kmMat4* work);
// Null when `in` is singular (out untouched).
[[nodiscard]] kmMat4* mat4Invert(kmMat4* out, const kmMat4* in);

kmVec3* vec3Fill(kmVec3* out, float x, float y, float z);
kmVec3* vec3Copy(kmVec3* out, const kmVec3* in);
float vec3Length(const kmVec3* v);
// The zero vector has no direction: it normalises to itself.
kmVec3* vec3Normalize(kmVec3* out, const kmVec3* in);
kmVec3* vec3Cross(kmVec3* out, const kmVec3* a, const kmVec3* b);
kmVec3* vec3Subtract(kmVec3* out, const kmVec3* a, const kmVec3* b);
// (x, y, z, 1) through m, then divided by the resulting w.
kmVec3* vec3TransformPoint(kmVec3* out, const kmVec3* v, const kmMat4* m);

kmVec4* vec4Fill(kmVec4* out, float x, float y, float z, float w);
// m · v for a column vector.
kmVec4* vec4Transform(kmVec4* out, const kmVec4* v, const kmMat4* m);

float floatSquare(float x);
// Uses the constant 0.017453 in single precision, not π/180: 180° gives 3.14154.
float degreesToRadians(float degrees);
float floatMax(float a, float b);
// The smallest power of two ≥ n; 0 gives 0.
std::uint64_t nextPowerOfTwo(std::uint64_t n);
// The 4×4 form of a 2D affine transform (values narrowed to float).
kmMat4* affineTransformToGLMatrix(const CGAffineTransform* t, kmMat4* out);
