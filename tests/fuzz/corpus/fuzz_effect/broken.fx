technique T { pass P {
 vertex = V;
 Blend = One; 