// The application exactly as the KOLVEN launcher starts it, through the same host entry, with the
// journey agent inside so a journey test can look at the window and give it a user's input.
#include "journey_agent.h"

#include "launch_entry.h"

int main(int argc, char** argv)
{
    kolven::host::FontWarmUp fonts;
    const KolvenFontThread thread = kolven::host::fontThreadOf(fonts);
    return kolven_host_main(argc, argv, &thread, [] { kolven::journeys::JourneyAgent::installFromEnvironment(); });
}
