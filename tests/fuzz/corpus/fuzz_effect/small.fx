shared { uniform vec4 g_Tint; uniform sampler2D g_S; }
sampler g_S = g_Picture;
vertex VS { void main() { gl_Position = mx_Position; /* } */ } }
fragment PS { void main() { mx_FragColor = g_Tint; } // }
}
technique T { pass P0 { vertex = VS; fragment = PS; sampler g_S = 2; AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = 0x6; CullMode = None; } }
