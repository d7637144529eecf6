# Script template "blank": placeholder until the script page provides its content.
