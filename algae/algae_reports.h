#pragma once
// Makes the algae report writers of this build known to the algae run.
// Called by whoever opens the algae dialog for the user (the sheet's
// launcher); calling it again is harmless. Each report writer adds its one
// registration line to the definition.

namespace ostrivan::algae {

void register_algae_reports();

}  // namespace ostrivan::algae
