// The graphics side of the PC the toolkit's spare routines draw on.
#pragma once
