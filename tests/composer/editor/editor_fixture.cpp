// The page editor's test fixture: its recording stand-ins are Qt objects.
#include "composer/editor/editor_fixture.h"
