# Read by cpack when it runs (CPACK_PROJECT_CONFIG_FILE). The package holds
# files with Chinese names (报表/*.frf), and the archive writer converts names
# through the locale's character set: with no locale set (plain C, as on a
# minimal system) it cannot take them ("Can't lstat"). The names are UTF-8 on
# disk whatever the user's locale, so the writer gets that.
set(ENV{LC_ALL} C.UTF-8)
