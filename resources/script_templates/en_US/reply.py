# Script template "reply": placeholder until the script page provides its content.
