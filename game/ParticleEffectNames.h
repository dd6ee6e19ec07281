// ParticleEffectNames.h -- every particle effect the game spawns by name: data/emitters.xml
// must define each of them (checked when the content is built and by the tests).
#pragma once

inline constexpr const char* kSpawnedParticleEffects[] = {
	"player_land",           "player_water",          "player_water2",          "player_water3",
	"player_water4",         "player_kickimpact",     "nest_action",            "powerup_trail",
	"powerup_pickup",        "powerup_firekick_burst", "powerup_firekick_fire", "powerup_firekick_end",
	"powerup_stone_start",   "powerup_stone_end",     "powerup_teleport_trail", "powerup_teleport_burst",
	"menu_ambience",         "menu_selectplayer",
};
