// Code pages.
#pragma once
