// Shared fixtures for the unit and road tests live in this folder.
