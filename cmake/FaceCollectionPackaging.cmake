# placeholder, filled in with the Debian package
