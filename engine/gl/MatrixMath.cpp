/*
 * Implements the header's column-major float matrix and vector helpers. Matrix builders reset the
 * output and then set only their nonzero entries by index, in the 4·c + r layout that at() spells
 * out. Products and transforms compute into a local before storing, which lets outputs alias
 * inputs. Inversion runs on copies and writes back only after every pivot and the final finiteness
 * check pass.
 */
#include "engine/gl/MatrixMath.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// a(row, col) of a column-major matrix.
float& at(kmMat4& m, int row, int col) {
    return m.mat[row + 4 * col];
}

bool allFinite(const kmMat4& m) {
    for (float v : m.mat)
        if (!std::isfinite(v)) return false;
    return true;
}

} // namespace

kmMat4* mat4LoadIdentity(kmMat4* m) {
    *m = kmMat4{};
    m->mat[0] = m->mat[5] = m->mat[10] = m->mat[15] = 1.0f;
    return m;
}

kmMat4* mat4Copy(kmMat4* out, const kmMat4* in) {
    if (out != in) *out = *in;
    return out;
}

// Entry (row, col) sums a(row, k)·b(k, col): m1[row + 4k] walks a's row and m2[4·col + k] walks
// b's column. Building r first keeps this right when out is a or b.
kmMat4* mat4Multiply(kmMat4* out, const kmMat4* a, const kmMat4* b) {
    const float* m1 = a->mat;
    const float* m2 = b->mat;
    kmMat4 r;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            r.mat[4 * col + row] = m1[row] * m2[4 * col] + m1[4 + row] * m2[4 * col + 1] +
                                   m1[8 + row] * m2[4 * col + 2] + m1[12 + row] * m2[4 * col + 3];
    *out = r;
    return out;
}

kmMat4* mat4MakeTranslation(kmMat4* out, float x, float y, float z) {
    mat4LoadIdentity(out);
    out->mat[12] = x;
    out->mat[13] = y;
    out->mat[14] = z;
    return out;
}

kmMat4* mat4MakeOrtho(kmMat4* out, float left, float right, float bottom, float top, float nearVal,
                      float farVal) {
    *out = kmMat4{};
    // Maps [left, right] onto [−1, 1]: with left 0 and right 480, mat[0] is 2/480 and mat[12] is
    // −1, so x = 0 goes to −1 and x = 480 to 1.
    out->mat[0] = 2 / (right - left);
    out->mat[5] = 2 / (top - bottom);
    out->mat[10] = -2 / (farVal - nearVal);
    out->mat[12] = -(left + right) / (right - left);
    out->mat[13] = -(top + bottom) / (top - bottom);
    out->mat[14] = -(farVal + nearVal) / (farVal - nearVal);
    out->mat[15] = 1;
    return out;
}

kmMat4* mat4MakePerspective(kmMat4* out, float fovY, float aspect, float nearVal, float farVal) {
    // r is half the vertical field of view: fovY 60 gives about 0.5236, cot about 1.732, and
    // aspect 1.5 then makes mat[0] about 1.155.
    const float r = degreesToRadians(fovY / 2);
    const float deltaZ = farVal - nearVal;
    const float s = std::sin(r);
    if (deltaZ == 0 || s == 0 || aspect == 0) return nullptr;
    const float cot = std::cos(r) / s;
    *out = kmMat4{};
    out->mat[0] = cot / aspect;
    out->mat[5] = cot;
    out->mat[10] = -(farVal + nearVal) / deltaZ;
    // Copies −z into w, so the later divide by w shrinks points with distance.
    out->mat[11] = -1;
    out->mat[14] = -2 * nearVal * farVal / deltaZ;
    out->mat[15] = 0;
    return out;
}

kmMat4* mat4MakeLookAt(kmMat4* out, const kmVec3* eye, const kmVec3* center, const kmVec3* up) {
    kmVec3 f, u0, s, u;
    // f points from eye to center, s to its right, and u is up made exactly perpendicular; if up
    // is parallel to f, s and u come out zero.
    vec3Normalize(&f, vec3Subtract(&f, center, eye));
    vec3Normalize(&u0, up);
    vec3Normalize(&s, vec3Cross(&s, &f, &u0));
    vec3Cross(&u, &s, &f);

    kmMat4 view;
    mat4LoadIdentity(&view);
    view.mat[0] = s.x;
    view.mat[4] = s.y;
    view.mat[8] = s.z;
    view.mat[1] = u.x;
    view.mat[5] = u.y;
    view.mat[9] = u.z;
    view.mat[2] = -f.x;
    view.mat[6] = -f.y;
    view.mat[10] = -f.z;
    kmMat4 translate;
    mat4MakeTranslation(&translate, -eye->x, -eye->y, -eye->z);
    return mat4Multiply(out, &view, &translate);
}

bool mat4InvertInPlace(kmMat4* m, kmMat4* work) {
    constexpr int n = 4;
    kmMat4 a = *m, b = *work;
    int indexRow[n], indexCol[n];
    int pivoted[n] = {0, 0, 0, 0};

    for (int i = 0; i < n; ++i) {
        float big = 0;
        int pivotRow = -1, pivotCol = -1;
        for (int j = 0; j < n; ++j) {
            // pivoted is set per column but also read per row: a used column's pivot was swapped
            // into the row of the same index, so that row is finished too.
            if (pivoted[j]) continue;
            for (int k = 0; k < n; ++k) {
                // `>=`: among equal candidates the later one is taken.
                if (!pivoted[k] && std::fabs(at(a, j, k)) >= big) {
                    big = std::fabs(at(a, j, k));
                    pivotRow = j;
                    pivotCol = k;
                }
            }
        }
        // No candidate at all happens only when every candidate is NaN.
        if (pivotCol < 0) return false;
        pivoted[pivotCol] = 1;
        // The row swap brings the pivot onto the diagonal, b swaps in step, and indexRow/indexCol
        // record it for the column undo below.
        if (pivotRow != pivotCol) {
            for (int l = 0; l < n; ++l) {
                std::swap(at(a, pivotRow, l), at(a, pivotCol, l));
                std::swap(at(b, pivotRow, l), at(b, pivotCol, l));
            }
        }
        indexRow[i] = pivotRow;
        indexCol[i] = pivotCol;

        const float pivot = at(a, pivotCol, pivotCol);
        if (pivot == 0 || !std::isfinite(pivot)) return false;
        const float pivotInverse = 1.0f / pivot;
        // Setting the pivot to 1 before scaling leaves 1/pivot in its slot, so a's column pivotCol
        // turns into the inverse's column without a separate identity.
        at(a, pivotCol, pivotCol) = 1.0f;
        for (int l = 0; l < n; ++l) {
            at(a, pivotCol, l) *= pivotInverse;
            at(b, pivotCol, l) *= pivotInverse;
        }
        for (int ll = 0; ll < n; ++ll) {
            if (ll == pivotCol) continue;
            const float factor = at(a, ll, pivotCol);
            // Zeroing first makes this slot end as −factor/pivot, the inverse's entry.
            at(a, ll, pivotCol) = 0;
            for (int l = 0; l < n; ++l) {
                at(a, ll, l) -= at(a, pivotCol, l) * factor;
                at(b, ll, l) -= at(b, pivotCol, l) * factor;
            }
        }
    }
    // Undo the interchanges, last first.
    for (int l = n - 1; l >= 0; --l) {
        // Row swaps of the matrix become column swaps of its inverse; b needs none, since row
        // swaps of the whole system leave its solution unchanged.
        if (indexRow[l] == indexCol[l]) continue;
        for (int k = 0; k < n; ++k)
            std::swap(at(a, k, indexRow[l]), at(a, k, indexCol[l]));
    }
    // A nearly singular matrix can still overflow: that is no inverse either.
    if (!allFinite(a) || !allFinite(b)) return false;
    *m = a;
    *work = b;
    return true;
}

kmMat4* mat4Invert(kmMat4* out, const kmMat4* in) {
    kmMat4 inverse = *in, work;
    mat4LoadIdentity(&work);
    if (!mat4InvertInPlace(&inverse, &work)) return nullptr;
    *out = inverse;
    return out;
}

kmVec3* vec3Fill(kmVec3* out, float x, float y, float z) {
    *out = {x, y, z};
    return out;
}

kmVec3* vec3Copy(kmVec3* out, const kmVec3* in) {
    if (out != in) *out = *in;
    return out;
}

float vec3Length(const kmVec3* v) {
    return std::sqrt(floatSquare(v->x) + floatSquare(v->y) + floatSquare(v->z));
}

kmVec3* vec3Normalize(kmVec3* out, const kmVec3* in) {
    const float length = vec3Length(in);
    if (length == 0) return vec3Copy(out, in);
    const float l = 1.0f / length;
    *out = {in->x * l, in->y * l, in->z * l};
    return out;
}

kmVec3* vec3Cross(kmVec3* out, const kmVec3* a, const kmVec3* b) {
    *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    return out;
}

kmVec3* vec3Subtract(kmVec3* out, const kmVec3* a, const kmVec3* b) {
    *out = {a->x - b->x, a->y - b->y, a->z - b->z};
    return out;
}

kmVec3* vec3TransformPoint(kmVec3* out, const kmVec3* v, const kmMat4* m) {
    kmVec4 in, r;
    vec4Transform(&r, vec4Fill(&in, v->x, v->y, v->z, 1.0f), m);
    *out = {r.x / r.w, r.y / r.w, r.z / r.w};
    return out;
}

kmVec4* vec4Fill(kmVec4* out, float x, float y, float z, float w) {
    *out = {x, y, z, w};
    return out;
}

kmVec4* vec4Transform(kmVec4* out, const kmVec4* v, const kmMat4* m) {
    const float* a = m->mat;
    const kmVec4 in = *v;
    *out = {a[0] * in.x + a[4] * in.y + a[8] * in.z + a[12] * in.w,
            a[1] * in.x + a[5] * in.y + a[9] * in.z + a[13] * in.w,
            a[2] * in.x + a[6] * in.y + a[10] * in.z + a[14] * in.w,
            a[3] * in.x + a[7] * in.y + a[11] * in.z + a[15] * in.w};
    return out;
}

float floatSquare(float x) {
    return x * x;
}

float degreesToRadians(float degrees) {
    return degrees * 0.017453f;
}

float floatMax(float a, float b) {
    return a > b ? a : b;
}

std::uint64_t nextPowerOfTwo(std::uint64_t n) {
    // The shifts copy the highest set bit into every lower bit and +1 carries to the next power: 5
    // → 4 (100) → 7 (111) → 8, while 8 → 7 → 8. For 0, n − 1 wraps to all ones and +1 wraps back.
    n = n - 1;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    // Only sizes up to 2^32 arise; the last step keeps larger ones right too.
    n |= n >> 32;
    return n + 1;
}

kmMat4* affineTransformToGLMatrix(const CGAffineTransform* t, kmMat4* out) {
    *out = kmMat4{};
    // a, b fill column 0, c, d column 1 and tx, ty column 3, so x' = a·x + c·y + tx; mat[10]
    // passes z through.
    out->mat[0] = static_cast<float>(t->a);
    out->mat[1] = static_cast<float>(t->b);
    out->mat[4] = static_cast<float>(t->c);
    out->mat[5] = static_cast<float>(t->d);
    out->mat[12] = static_cast<float>(t->tx);
    out->mat[13] = static_cast<float>(t->ty);
    out->mat[10] = out->mat[15] = 1.0f;
    return out;
}
