#pragma once
// Makes the method reports of this build known to the point report frame.
// Called once by whoever opens point estimation for the user (the sheet's
// launcher); calling it again is harmless. Each method report adds its own
// registration call here.

namespace ostrivan::point {

void register_point_reports();

}  // namespace ostrivan::point
