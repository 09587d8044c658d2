#pragma once

class Level;

// Brings back the game in progress when the program last ended: the save that
// 'Q' wrote, resumed once, or after a crash the checkpoint, when the player
// wants it. Files that cannot be read are moved aside, never overwritten. Null
// when a new game is to be set up.
Level* resume_game();
