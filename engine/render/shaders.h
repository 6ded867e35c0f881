/*
 * Holds the GLSL for three vertex and fragment pairs: surfaces, shadow casters and the sky. The
 * surface vertex stage passes world position, normal, uv and view depth to its fragment stage,
 * which lights them and compares them with the map of caster depths. Both stages of a surface
 * program need the same defines, since vColor is written only under VERTEX_COLOR. Skinning and
 * instancing are repeated in the two mesh vertex shaders and must change together, or shadows part
 * from their meshes.
 */
#pragma once
// Shader texts of the forward renderer (the version header is added when compiling).

namespace wm::shaders {

// Variants are chosen by the defines put before the text: SKINNED, LIT, SHADOWS (receives the
// main light's shadow), CASCADES2 (from a map of two cascades), TEXTURED, VERTEX_COLOR, ROUND
// (soft round particles), INSTANCED (model and normal matrix per instance, for many copies of a
// mesh in one draw). The software rasteriser runs both sides of a branch and reads a
// uniform array element by element, so what a draw does not need is compiled out rather than
// switched off by a uniform.
inline constexpr const char* kSurfaceVertex = R"(
in vec3 aPosition;
in vec3 aNormal;
in vec2 aUv;
in vec4 aColor;
in vec4 aBoneIndex;
in vec4 aBoneWeight;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProj;
uniform mat4 uView;
uniform mat4 uBones[64];
uniform vec4 uUvScaleOffset;
#ifdef INSTANCED
in mat4 aModel;
in mat3 aNormalMatrix;
#endif
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out float vDepth;
// Pieces of one receiver drawn by two variants meet exactly in depth.
invariant gl_Position;
void main() {
#ifdef SKINNED
    mat4 m = uBones[int(aBoneIndex.x)] * aBoneWeight.x + uBones[int(aBoneIndex.y)] * aBoneWeight.y +
             uBones[int(aBoneIndex.z)] * aBoneWeight.z + uBones[int(aBoneIndex.w)] * aBoneWeight.w;
    vNormal = transpose(inverse(mat3(m))) * aNormal;
#elif defined(INSTANCED)
    mat4 m = aModel;
    vNormal = aNormalMatrix * aNormal;
#else
    mat4 m = uModel;
    vNormal = uNormalMatrix * aNormal;
#endif
    vec4 world = m * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vUv = aUv * uUvScaleOffset.xy + uUvScaleOffset.zw;
#ifdef VERTEX_COLOR
    vColor = aColor;
#endif
    vDepth = (uView * world).z;
    gl_Position = uViewProj * world;
}
)";

// Shadow casters: the position alone.
inline constexpr const char* kDepthVertex = R"(
in vec3 aPosition;
in vec4 aBoneIndex;
in vec4 aBoneWeight;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat4 uBones[64];
#ifdef INSTANCED
in mat4 aModel;
#endif
void main() {
#ifdef SKINNED
    mat4 m = uBones[int(aBoneIndex.x)] * aBoneWeight.x + uBones[int(aBoneIndex.y)] * aBoneWeight.y +
             uBones[int(aBoneIndex.z)] * aBoneWeight.z + uBones[int(aBoneIndex.w)] * aBoneWeight.w;
#elif defined(INSTANCED)
    mat4 m = aModel;
#else
    mat4 m = uModel;
#endif
    vec4 world = m * vec4(aPosition, 1.0);
    gl_Position = uViewProj * world;
}
)";

// ShadowFactor gives 1 for lit and 1 - uShadowStrength for full shadow: two of four samples lit at
// strength 0.8 give mix(1, 0.5, 0.8) = 0.6. It expects vDepth to grow away from the camera. The
// region test uses a cascade's own 0 to 1 range, so it must precede the squeeze into half the map,
// where x = 0.5 becomes 0.25 in the near cascade and 0.75 in the far one. Surfaces turned from the
// light skip the lookup, as ndl is 0 anyway. Back faces flip the normal so both sides light
// correctly. ROUND fades alpha between radius 0.55 and 1, clearing the quad's corners.
inline constexpr const char* kSurfaceFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in float vDepth;
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform highp sampler2DShadow uShadowMap;
uniform mat4 uShadowViewProj[2];
uniform vec4 uShadowRegion[2];
uniform float uCascadeSplit;
uniform float uShadowDistance;
uniform float uShadowStrength;
uniform float uShadowBias;
uniform float uShadowNormalBias;
out vec4 fragColor;

#ifdef SHADOWS
float ShadowFactor(vec3 n) {
    if (vDepth > uShadowDistance) return 1.0;
    vec4 world = vec4(vWorld + n * uShadowNormalBias, 1.0);
#ifdef CASCADES2
    bool far = vDepth > uCascadeSplit;
    vec4 p = far ? uShadowViewProj[1] * world : uShadowViewProj[0] * world;
    vec4 r = far ? uShadowRegion[1] : uShadowRegion[0];
#else
    vec4 p = uShadowViewProj[0] * world;
    vec4 r = uShadowRegion[0];
#endif
    // Orthographic: w is 1. Outside the region drawn this frame nothing can shadow.
    vec3 s = p.xyz * 0.5 + 0.5;
    if (s.x < r.x || s.x > r.z || s.y < r.y || s.y > r.w || s.z > 1.0) return 1.0;
#ifdef CASCADES2
    s.x = (s.x + (far ? 1.0 : 0.0)) / 2.0;
#endif
    float z = s.z - uShadowBias;
    // Four bilinear comparisons half a texel off each corner: nine texels under a 3 x 3 tent. The
    // sampler compares and filters, which the software rasteriser does faster than it reads the
    // nine texels one by one.
    vec2 h = 0.5 / vec2(textureSize(uShadowMap, 0));
    float sum = texture(uShadowMap, vec3(s.x - h.x, s.y - h.y, z)) +
                texture(uShadowMap, vec3(s.x + h.x, s.y - h.y, z)) +
                texture(uShadowMap, vec3(s.x - h.x, s.y + h.y, z)) +
                texture(uShadowMap, vec3(s.x + h.x, s.y + h.y, z));
    return mix(1.0, sum * 0.25, uShadowStrength);
}
#endif

void main() {
    vec4 base = uColor;
#ifdef TEXTURED
    base *= texture(uTexture, vUv);
#endif
#ifdef VERTEX_COLOR
    base *= vColor;
#endif
#ifdef ROUND
    float d = length(vUv * 2.0 - 1.0);
    base.a *= 1.0 - smoothstep(0.55, 1.0, d);
#endif
#ifdef LIT
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float ndl = max(dot(n, -uLightDir), 0.0);
#ifdef SHADOWS
    float shadow = ndl > 0.0 ? ShadowFactor(n) : 1.0;
#else
    float shadow = 1.0;
#endif
    base.rgb *= uAmbient + uLightColor * ndl * shadow;
#endif
    fragColor = base;
}
)";

// Casters need only the depth that rasterising writes; the colour is a constant.
inline constexpr const char* kDepthFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// Needs no vertex attributes: a draw of three vertices gives (-1, -1), (3, -1) and (-1, 3), one
// triangle whose long edge passes through (1, 1) and so covers the screen. Depth 0.99999 lies just
// short of the far plane, so the sky is not clipped and nearer geometry can hide it by depth test.
inline constexpr const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, 0.99999, 1.0);
}
)";

// Unprojects the pixel onto the far plane, dividing by w, to get the view direction. Its height
// blends from the horizon colour up to uTop or down to uBottom. An exponent of 2 takes the square
// root, so height 0.25 is already halfway; the floor of 0.01 prevents division by zero. The sun is
// full within uSunSize radians of the direction to the light and gone at 1.2 times that: 0.1 fades
// out by 0.12. Size 0 is skipped because smoothstep is undefined for equal edges.
inline constexpr const char* kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInverseViewProj;
uniform vec3 uCameraPosition;
uniform vec4 uTop;
uniform vec4 uHorizon;
uniform vec4 uBottom;
uniform float uExponent;
uniform float uSunSize;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
out vec4 fragColor;
void main() {
    vec4 far = uInverseViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCameraPosition);
    float y = dir.y;
    float e = 1.0 / max(uExponent, 0.01);
    vec3 c = y >= 0.0 ? mix(uHorizon.rgb, uTop.rgb, pow(y, e)) : mix(uHorizon.rgb, uBottom.rgb, pow(-y, e));
    if (uSunSize > 0.0) {
        float a = dot(dir, -uLightDir);
        c += uLightColor * smoothstep(cos(uSunSize * 1.2), cos(uSunSize), a);
    }
    fragColor = vec4(c, 1.0);
}
)";

}  // namespace wm::shaders
