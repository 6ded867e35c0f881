#pragma once
// Shader texts of the forward renderer (the version header is added when compiling).

namespace wm::shaders {

inline constexpr const char* kSurfaceVertex = R"(
in vec3 aPosition;
in vec3 aNormal;
in vec2 aUv;
in vec4 aColor;
in vec4 aBoneIndex;
in vec4 aBoneWeight;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat4 uView;
uniform int uSkinned;
uniform mat4 uBones[64];
uniform vec4 uUvScaleOffset;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out float vDepth;
void main() {
    mat4 m = uModel;
    if (uSkinned == 1) {
        m = uBones[int(aBoneIndex.x)] * aBoneWeight.x + uBones[int(aBoneIndex.y)] * aBoneWeight.y +
            uBones[int(aBoneIndex.z)] * aBoneWeight.z + uBones[int(aBoneIndex.w)] * aBoneWeight.w;
    }
    vec4 world = m * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = transpose(inverse(mat3(m))) * aNormal;
    vUv = aUv * uUvScaleOffset.xy + uUvScaleOffset.zw;
    vColor = aColor;
    vDepth = (uView * world).z;
    gl_Position = uViewProj * world;
}
)";

inline constexpr const char* kSurfaceFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in float vDepth;
uniform int uLit;
uniform int uRound;
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform int uShadows;
uniform int uReceiveShadows;
uniform highp sampler2DShadow uShadowMap;
uniform mat4 uShadowViewProj[2];
uniform int uCascades;
uniform float uCascadeSplit;
uniform float uShadowDistance;
uniform float uShadowStrength;
uniform float uShadowBias;
uniform float uShadowNormalBias;
uniform vec2 uShadowTexel;
out vec4 fragColor;

float ShadowFactor(vec3 n) {
    if (uShadows == 0 || uReceiveShadows == 0 || vDepth > uShadowDistance) return 1.0;
    int c = (uCascades > 1 && vDepth > uCascadeSplit) ? 1 : 0;
    vec4 p = uShadowViewProj[c] * vec4(vWorld + n * uShadowNormalBias, 1.0);
    vec3 s = p.xyz / p.w * 0.5 + 0.5;
    if (s.x < 0.0 || s.x > 1.0 || s.y < 0.0 || s.y > 1.0 || s.z > 1.0) return 1.0;
    s.x = (s.x + float(c)) / float(uCascades);
    float z = s.z - uShadowBias;
    float sum = 0.0;
    for (int i = -1; i <= 1; i += 2)
        for (int j = -1; j <= 1; j += 2)
            sum += texture(uShadowMap, vec3(s.xy + vec2(float(i), float(j)) * 0.5 * uShadowTexel, z));
    return mix(1.0, sum * 0.25, uShadowStrength);
}

void main() {
    vec4 base = uColor * texture(uTexture, vUv) * vColor;
    if (uRound == 1) {
        float d = length(vUv * 2.0 - 1.0);
        base.a *= 1.0 - smoothstep(0.55, 1.0, d);
    }
    if (uLit == 1) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        float ndl = max(dot(n, -uLightDir), 0.0);
        float shadow = ndl > 0.0 ? ShadowFactor(n) : 1.0;
        base.rgb *= uAmbient + uLightColor * ndl * shadow;
    }
    fragColor = base;
}
)";

inline constexpr const char* kDepthFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

inline constexpr const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, 0.99999, 1.0);
}
)";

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
