// The demonstration show: every stage of it, in order, on whichever link the build chose.
#pragma once

// Runs the whole show and returns the process exit status: 0, or 1 when the link failed to start.
int Demo_Run(void);

// The stages, each from its set-up to its closing deep sleep and pause.
void Demo_Fast_Stage(void);
void Demo_Full_Stage(void);
// Base picture, then partial-refresh frames 00:00 to 00:10, then a white screen.
void Demo_Clock_Stage(void);
// A page of shapes and text painted by the drawing library, sent in one full refresh.
void Demo_Drawing_Stage(void);
// The drawing stage's page, painted into both planes as Image_Init left them.
void Demo_Paint_Drawing_Page(void);
void Demo_Closing_Stage(void);
